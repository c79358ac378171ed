// A shared library that is not a camera plugin: it exports no entry point.
extern "C" int parklane_not_a_camera(void) {
    return 0;
}
