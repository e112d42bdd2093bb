/* liblazygone.so.1: a library without versions that lies where the loader
   does not look. */
int lazy_gone(void) { return 7; }
