// A tiny library the DynamicLibrary tests load by its Windows name.
extern "C" __attribute__((visibility("default"))) int KestoDlTestAnswer(int x) { return 2 * x + 1; }
