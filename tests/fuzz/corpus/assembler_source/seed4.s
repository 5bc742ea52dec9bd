	nop
	foo
	rtn
