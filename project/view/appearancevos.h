/*
 * Describes how a control looks in its states, as three separate kinds of record: pens and
 * brushes, text, and picture. Each carries a ControlId and a state number by which a reader can
 * match them; nothing here checks that they belong together. The classes are QObjects, yet they
 * define copying so that they can be held by value, also in a QVariant. Property names are
 * case-sensitive and differ between the classes, for example curState in TextVO and CurState in
 * PictureVO.
 */
#pragma once

#include "core/color.h"
#include "ostrel_project_export.h"
#include "project/view/viewobject.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QPen>
#include <QString>

// The colour of a colour text "R+G+B" or "R+G+B+A" (alpha 255 when absent);
// another number of parts or a component outside 0..255 gives an invalid
// colour, a part that is not a number counts as 0. The one parser of the
// project's colour texts.
OSTREL_PROJECT_EXPORT QColor colorFromText(const QString &text);

// The pen and brushes of one control state.
class OSTREL_PROJECT_EXPORT ControlStyleVO : public ViewObject
{
    Q_OBJECT
    Q_PROPERTY(QPen pen READ getPen WRITE setPen)
    Q_PROPERTY(QBrush brush READ getBrush WRITE setBrush)
    Q_PROPERTY(QBrush backGroundBrush READ getBackGroundBrush WRITE setBackGroundBrush)
    Q_PROPERTY(QBrush foreGroundBrush READ getForeGroundBrush WRITE setForeGroundBrush)
    Q_PROPERTY(Color textColor READ getTextColor WRITE setTextColor)
    Q_PROPERTY(int status READ getStatus WRITE setStatus)
    Q_PROPERTY(int ControlId READ getControlId WRITE setControlId)
public:
    explicit ControlStyleVO(QObject *parent = nullptr);
    // QObject's own copy constructor is deleted, so this one starts from a base without a parent
    // and then copies the properties. Q_DECLARE_METATYPE below needs it too.
    ControlStyleVO(const ControlStyleVO &other);
    ControlStyleVO &operator=(const ControlStyleVO &other);
    ~ControlStyleVO() override;
    // The new object has no parent, so the caller is responsible for it.
    static ViewObject *create();
    QString tableName() const override;

    // Returned by value: changing the returned pen leaves the stored one alone until it is passed
    // to setPen(). The brush getters work the same way.
    QPen getPen() const { return m_pen; }
    void setPen(const QPen &value) { m_pen = value; }
    QBrush getBrush() const { return m_brush; }
    void setBrush(const QBrush &value) { m_brush = value; }
    QBrush getBackGroundBrush() const { return m_backGroundBrush; }
    void setBackGroundBrush(const QBrush &value) { m_backGroundBrush = value; }
    QBrush getForeGroundBrush() const { return m_foreGroundBrush; }
    void setForeGroundBrush(const QBrush &value) { m_foreGroundBrush = value; }
    // A Color here, while the text colour of TextVO is a QColor.
    Color getTextColor() const { return m_textColor; }
    void setTextColor(const Color &value) { m_textColor = value; }
    int getStatus() const { return m_status; }
    void setStatus(int value) { m_status = value; }
    int getControlId() const { return m_ControlId; }
    void setControlId(int value) { m_ControlId = value; }

private:
    QPen m_pen;
    QBrush m_brush;
    QBrush m_backGroundBrush;
    QBrush m_foreGroundBrush;
    Color m_textColor;
    // An object not yet filled looks like one for state 0.
    int m_status = 0;
    int m_ControlId = 0;
};

// The text of one control state in one language.
class OSTREL_PROJECT_EXPORT TextVO : public ViewObject
{
    Q_OBJECT
    Q_PROPERTY(int ControlId READ getControlId WRITE setControlId)
    Q_PROPERTY(int curState READ getCurState WRITE setCurState)
    Q_PROPERTY(int twinkle READ getTwinkle WRITE setTwinkle)
    Q_PROPERTY(QColor color READ getColor WRITE setColor)
    Q_PROPERTY(Qt::Alignment alignment READ getAlignment WRITE setAlignment)
    Q_PROPERTY(QString text READ getText WRITE setText)
    Q_PROPERTY(QFont font READ getFont WRITE setFont)
    Q_PROPERTY(bool autoWrapWord READ getAutoWrapWord WRITE setAutoWrapWord)
public:
    explicit TextVO(QObject *parent = nullptr);
    TextVO(const TextVO &other);
    TextVO &operator=(const TextVO &other);
    ~TextVO() override;
    static ViewObject *create();
    QString tableName() const override;

    int getControlId() const { return m_ControlId; }
    void setControlId(int value) { m_ControlId = value; }
    // The property is spelt with a small c too; a lookup for "CurState" finds nothing in this
    // class.
    int getCurState() const { return m_curState; }
    void setCurState(int value) { m_curState = value; }
    int getTwinkle() const { return m_twinkle; }
    void setTwinkle(int value) { m_twinkle = value; }
    QColor getColor() const { return m_color; }
    // Stores an invalid QColor too, such as colorFromText() returns for a malformed text;
    // isValid() tells the two apart.
    void setColor(const QColor &value) { m_color = value; }
    Qt::Alignment getAlignment() const { return m_alignment; }
    // The property writes through this overload. A single flag such as Qt::AlignLeft converts more
    // readily to int and would pick the position-code overload, so wrap it as
    // Qt::Alignment(Qt::AlignLeft).
    void setAlignment(Qt::Alignment value) { m_alignment = value; }
    // From a position code 1..9 (row by row from the top left); others change nothing.
    void setAlignment(int positionCode);
    QString getText() const { return m_text; }
    void setText(const QString &value) { m_text = value; }
    QFont getFont() const { return m_font; }
    void setFont(const QFont &value) { m_font = value; }
    bool getAutoWrapWord() const { return m_autoWrapWord; }
    void setAutoWrapWord(bool value) { m_autoWrapWord = value; }

private:
    int m_ControlId = 0;
    int m_curState = 0;
    int m_twinkle = 0;
    // Opaque black, because a QColor made without arguments would be invalid.
    QColor m_color = QColor(0, 0, 0);
    // This also remains when a fresh object gets a position code outside 1..9.
    Qt::Alignment m_alignment = Qt::AlignCenter;
    QString m_text;
    QFont m_font;
    bool m_autoWrapWord = false;
};

// The picture of one control state.
class OSTREL_PROJECT_EXPORT PictureVO : public ViewObject
{
    Q_OBJECT
    Q_PROPERTY(int Id READ getId WRITE setId)
    Q_PROPERTY(int ControlId READ getControlId WRITE setControlId)
    Q_PROPERTY(int CurState READ getCurState WRITE setCurState)
    Q_PROPERTY(QString Path READ getPath WRITE setPath)
    Q_PROPERTY(int Twinkle READ getTwinkle WRITE setTwinkle)
    Q_PROPERTY(Qt::Alignment alignment READ getAlignment WRITE setAlignment)
    Q_PROPERTY(int margin READ getMargin WRITE setMargin)
    Q_PROPERTY(bool streach READ getStreach WRITE setStreach)
public:
    explicit PictureVO(QObject *parent = nullptr);
    PictureVO(const PictureVO &other);
    PictureVO &operator=(const PictureVO &other);
    ~PictureVO() override;
    static ViewObject *create();
    QString tableName() const override;

    // Declared for pictures, but not in ControlStyleVO or TextVO.
    int getId() const { return m_Id; }
    void setId(int value) { m_Id = value; }
    int getControlId() const { return m_ControlId; }
    void setControlId(int value) { m_ControlId = value; }
    int getCurState() const { return m_CurState; }
    void setCurState(int value) { m_CurState = value; }
    QString getPath() const { return m_Path; }
    void setPath(const QString &value) { m_Path = value; }
    int getTwinkle() const { return m_Twinkle; }
    void setTwinkle(int value) { m_Twinkle = value; }
    Qt::Alignment getAlignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment value) { m_alignment = value; }
    // Same position codes as in TextVO: 1 is top left, 5 the centre and 9 bottom right.
    void setAlignment(int positionCode);
    int getMargin() const { return m_margin; }
    void setMargin(int value) { m_margin = value; }
    // The property is spelt streach as well, so lookups by name must use that spelling.
    bool getStreach() const { return m_streach; }
    void setStreach(bool value) { m_streach = value; }

private:
    int m_Id = 0;
    int m_ControlId = 0;
    int m_CurState = 0;
    QString m_Path;
    int m_Twinkle = 0;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    int m_margin = 0;
    // Starts true, unlike autoWrapWord in TextVO, so an object that never gets this value reads as
    // true.
    bool m_streach = true;
};

// Lets a QVariant hold these classes by value. The macro needs the complete type with a public
// default constructor, copy constructor and destructor, so it stands after the classes and at
// global scope.
Q_DECLARE_METATYPE(ControlStyleVO)
Q_DECLARE_METATYPE(TextVO)
Q_DECLARE_METATYPE(PictureVO)
