var nestedGlobal = 2;
