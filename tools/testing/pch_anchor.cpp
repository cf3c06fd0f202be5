// Compiles nothing of its own: the precompiled test header every test executable reuses.
