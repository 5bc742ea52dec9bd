	nop
	c=a	m
	rtn
