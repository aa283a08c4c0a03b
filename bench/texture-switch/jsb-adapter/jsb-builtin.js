// No adapter: the game calls the immediate GL functions itself.
