#pragma once

// Some behaviour of the input layer happens once per process (the defaults freeze at their first
// lookup; the store is never emptied). A test that needs the untouched process-wide state runs its
// own body again in a new process of this test program:
//
//     if (gameinput_test::rerun_in_fresh_process()) return;
//
// In the first process the call runs the child, records a failure unless it passed, and returns
// true; in the child it returns false, so the body runs there.
namespace gameinput_test {

bool rerun_in_fresh_process();

} // namespace gameinput_test
