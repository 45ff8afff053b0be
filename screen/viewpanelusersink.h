#pragma once

#include "ostrel_screen_export.h"

#include "devices/variablemonitor.h"

// The view side of the panel-user answers, around the device objects' sink:
// a "status" reaches the device's view; a "userpwd" answer is applied, and
// opens the view's sign-in dialog, only while that view has a "getupwd"
// outstanding, else it is logged and dropped.
class OSTREL_SCREEN_EXPORT ViewPanelUserSink : public PanelUserSink
{
public:
    // inner applies the passwords to the device object's users.
    explicit ViewPanelUserSink(PanelUserSink *inner);
    ~ViewPanelUserSink() override;

    Outcome passwordsReceived(const QString &sn, const QStringList &passwords) override;
    Outcome statusReceived(const QString &sn, const QString &status) override;

private:
    PanelUserSink *m_inner;
};
