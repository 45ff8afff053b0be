/*
 * Defines the virtual destructor through which implementations can be destroyed.
 */
#include "signin/signinwindows.h"

SignInWindows::~SignInWindows() = default;
