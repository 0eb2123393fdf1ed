#include <Python.h>

// python3's main, over the shared library.
int main(int argc, char** argv) { return Py_BytesMain(argc, argv); }
