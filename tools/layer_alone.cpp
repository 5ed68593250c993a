// A program that links one layer whole, with only the layers below it: a
// call from that layer into one above it is then an undefined reference, and
// the build fails (cmake/sources.cmake).
int main() { return 0; }
