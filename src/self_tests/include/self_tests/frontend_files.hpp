#pragma once

// The self test behind "--test-frontend-files <directory>": the UI's file interface reads, tells and
// seeks a small file below a folder and a file name in non-ASCII characters, reached through its
// path as UTF-8 text, inside a fixture directory that must not exist yet and is removed at the end.
// Prints "DWG-96-A1 UTF-8 frontend native file transport PASS" and returns 0, or prints the failed
// check's message alone on standard error and returns 1.
int dwg_test_frontend_files(const char* fixture_directory);
