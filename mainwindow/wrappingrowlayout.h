#pragma once

#include <QLayout>
#include <QList>

// A row of widgets that goes on in a new line where the next one would not
// fit. Each gets its size hint; a line's spare width goes to the widgets of
// that line that may grow, as in a QHBoxLayout. Its minimum width is that of
// its widest item, so a row that gains widgets or longer texts (another mode,
// another language) never makes its window wider; it grows downwards.
class WrappingRowLayout : public QLayout
{
public:
    explicit WrappingRowLayout(QWidget *parent = nullptr);
    ~WrappingRowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays the items out in rect (moving them only when apply); returns the height used.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
};
