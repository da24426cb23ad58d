// usermaint: the program's entry point (it only starts and ends until its routines are in).
int main() { return 0; }
