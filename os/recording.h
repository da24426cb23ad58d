// What the recorder of started programs asks of the system: giving up the account it was
// started as for the one its program file belongs to, the recording folder and its files, and
// the removal of old recordings.
#pragma once

#include <string>

namespace os {

// True when this process runs set-user-id (its real and effective users differ). Then its
// real, effective and saved ids all become the effective ones (groups too, supplementary ones
// dropped), so that the account that started it can neither signal nor trace it; false with
// why when that fails.
bool running_set_id();
bool become_owner(std::string& why);
// The user id that started this process (before become_owner: afterwards it is gone).
unsigned starting_uid();

// The recording folder held open (-1 and why when it is not a folder this process may write).
int open_recording_dir(const std::string& path, std::string& why);
// A new file name in the folder, mode 0640, never an existing one nor through a link; -1 and
// errno's name ("exists", "disk_full", ...) when it cannot be made.
int create_recording(int dir, const std::string& name, std::string& why);
// The whole of data to fd; empty, or why not: "disk_full" for a full disk or quota, else
// "write_failed".
std::string write_recording(int fd, const std::string& data);
// The file's data to the disk, then closed; as write_recording.
std::string close_recording(int fd);
// Removes the regular files named *.cast in the folder last changed more than days ago.
void remove_old_recordings(int dir, int days);
// Up to max bytes of the file at path from offset; empty at its end or when it cannot be read
// (a pipe or a device is not waited for). The size of the file, -1 when there is none.
std::string read_file_part(const std::string& path, long long offset, size_t max);
long long file_size(const std::string& path);
// Sleeps ms, or until a key comes on fd 0 (true then).
bool key_within(int ms);
// Waits up to ms (-1: no limit) for fd to have something to read: 1, or 0 on time-out.
int wait_readable(int fd, int ms);

}  // namespace os
