// HOME kept private to this process, as in the account tests.
#include "../../sdk-gamebox-net/PrivateHome.cpp"
