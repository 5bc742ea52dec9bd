#define WORD(x) .con x
#line 5 "\303\234bung\t.s"
	WORD(1)
#if 1
	nop
#endif
#line 9 "fuzz.s"
	foo
