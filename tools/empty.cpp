// Stands in for a layer or program that has no sources of its own yet, so the build stays whole.
namespace {
[[maybe_unused]] int empty_unit;
}
