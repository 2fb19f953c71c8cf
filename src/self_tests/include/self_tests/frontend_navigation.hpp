#pragma once

// The self test behind "--test-frontend-navigation <folder>": the program's real graphics settings
// page, laid out by the UI engine without any renderer at three window sizes and walked with the
// directional keys as a controller user would, reaches every focusable row and the footer's actions
// with each focused control inside the visible menu; the three camera resets each reset only their
// own option; and a UI context made 32 times on a document the engine places at one address gets a
// new identity and its own events each time, and releases the document it was given. The argument
// is the folder that holds "assets/" (the font "assets/LatoLatin-Regular.ttf" and the sheet
// "assets/recomp.rcss"). Prints progress lines and "DWG-128-A1 production settings layout/navigation
// PASS" and returns 0, or prints "DWG-128-A1: <message>" on standard error and returns 1. Writes
// only to a temporary configuration folder of its own, removed at the end.
int dwg_test_frontend_navigation(const char* assets_root);
