#pragma once

// Makes the standard streams safe for a child process whose parent may stop
// reading them: a closed reader no longer kills the process (broken pipe),
// and messages written to a standard error pipe that nobody reads are
// dropped instead of blocking the writer once the pipe is full. The log file
// keeps every message.
void detach_std_streams();
