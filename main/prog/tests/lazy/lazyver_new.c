/* liblazyver.so.1 as a later build: lazy_answer changed its meaning in
   version LAZY_2, the default now, and keeps the old one as LAZY_1;
   lazy_later is gone. */
int lazy_answer_1(void) { return 1; }
int lazy_answer_2(void) { return 2; }
__asm__(".symver lazy_answer_1, lazy_answer@LAZY_1");
__asm__(".symver lazy_answer_2, lazy_answer@@LAZY_2");
