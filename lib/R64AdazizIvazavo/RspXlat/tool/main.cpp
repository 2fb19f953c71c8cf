#include "RspXlat/translate.hpp"

int main(int argc, char** argv) { return rspxlat::tool_main(argc, argv); }
