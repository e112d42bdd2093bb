/* liblazyver.so.1 as the program is built against it: both functions in
   version LAZY_1. */
int lazy_answer(void) { return 1; }
int lazy_later(void) { return 10; }
