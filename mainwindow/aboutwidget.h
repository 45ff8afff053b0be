#pragma once

#include "widgets/kit/widget.h"

class QLabel;

// The small window of the "about" action: the program's name and version
// and, in the maker's own edition, the maker's statement.
class AboutWidget : public Widget
{
    Q_OBJECT

public:
    explicit AboutWidget(QWidget *parent = nullptr);
    ~AboutWidget() override;

    QLabel *labelVersion() const { return m_labelVersion; }
    QLabel *labelStatement() const { return m_labelStatement; }

private:
    QLabel *m_labelVersion = nullptr;
    QLabel *m_labelStatement = nullptr;
};
