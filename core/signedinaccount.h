#pragma once

#include "ostrel_core_export.h"

#include "core/userinfo.h"

// A copy of the signed-in user, kept by the user service; any thread may read
// it (the log handler, live-value monitors, operators). Empty when nobody is
// signed in.
class OSTREL_CORE_EXPORT SignedInAccount
{
public:
    static UserInfo current();
    static void set(const UserInfo &user);
    static void clear();
};
