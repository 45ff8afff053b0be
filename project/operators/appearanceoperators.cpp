/*
 * Fills control style, text and picture view objects from rows of the current device's store. Each
 * updateVo() starts with frame(), which casts the target and fetches the row, then copies the
 * values over through setters. The text path also needs a Project and a TextLang row and writes
 * nothing to its view object until both are found. Rows come through POManager::instance(), so the
 * current key has to name the wanted device before a call.
 */
#include "project/operators/appearanceoperators.h"

#include "core/fillbrush.h"
#include "project/objects/persistentobjects.h"
#include "project/objects/pomanager.h"
#include "project/view/appearancevos.h"

#include <QDebug>

namespace {

// Callers may use the outputs only after true: on failure *vo can already be set while *po is not.
// qobject_cast gives null for a null pointer and for another class alike, so either warning can
// also mean an object of the wrong type.
template<typename Vo, typename Po>
bool frame(const char *name, const QString &table, QObject *object, int poId, Vo **vo, Po **po)
{
    *vo = qobject_cast<Vo *>(object);
    if (!*vo) {
        qWarning().noquote() << QString::fromLatin1(name) + QStringLiteral("::updateVo: the value object pointer is null");
        return false;
    }
    *po = qobject_cast<Po *>(POManager::instance()->getPO(table, poId));
    if (!*po) {
        qWarning().noquote() << QString::fromLatin1(name) + QStringLiteral("::updateVo: the persist object id is invalid ") << poId;
        return false;
    }
    return true;
}

} // namespace

ControlStyleOperator::ControlStyleOperator()
    : BusinessObject(QStringLiteral("ControlStyle"), QStringLiteral("ControlStyle"))
{
}

ControlStyleOperator::~ControlStyleOperator() = default;

bool ControlStyleOperator::updateVo(QObject *object, int poId)
{
    ControlStyleVO *vo = nullptr;
    ControlStylePO *po = nullptr;
    if (!frame("ControlStyleOperator", poName(), object, poId, &vo, &po))
        return false;
    vo->setStatus(po->getCurState());
    vo->setTextColor(po->getTextColor());
    vo->setControlId(po->getControlId());
    updateBrush(vo, po->getPattern(), po->getBcgColor().text(), po->getFhdColor().text(), po->getFrameColor().text());
    return true;
}

// Every branch sets all three brushes, so a reused view object keeps none from its previous
// pattern. frameColor counts only for patterns other than 0 and 1, where it replaces bcgColor as
// the background brush.
void ControlStyleOperator::updateBrush(ControlStyleVO *vo, int pattern, const QString &bcgColor, const QString &fhdColor,
                                       const QString &frameColor)
{
    if (!vo)
        return;
    if (pattern == 0) {
        vo->setBrush(QBrush());
        vo->setBackGroundBrush(QBrush());
        vo->setForeGroundBrush(QBrush());
        return;
    }
    if (pattern == 1) {
        const QBrush solid(colorFromText(bcgColor), Qt::SolidPattern);
        vo->setBrush(solid);
        vo->setBackGroundBrush(solid);
        vo->setForeGroundBrush(QBrush());
        return;
    }
    vo->setBrush(createFillBrush(pattern, QRectF(0, 0, 1, 1), colorFromText(fhdColor), colorFromText(bcgColor)));
    vo->setBackGroundBrush(QBrush(colorFromText(frameColor), Qt::SolidPattern));
    vo->setForeGroundBrush(QBrush());
}

TextOperator::TextOperator(int language)
    : BusinessObject(QStringLiteral("Text"), QStringLiteral("Text"))
    , m_language(language)
{
}

TextOperator::~TextOperator() = default;

bool TextOperator::updateVo(QObject *object, int poId)
{
    TextVO *vo = nullptr;
    TextPO *po = nullptr;
    if (!frame("TextOperator", poName(), object, poId, &vo, &po))
        return false;
    POManager *store = POManager::instance();
    auto *project = qobject_cast<ProjectPO *>(store->getPO(QStringLiteral("Project"), 1));
    if (!project) {
        qWarning() << "updateVo" << ": Failed to get project vo";
        return false;
    }
    const int language = m_language == -1 ? 0 : m_language;
    // TextLang ids run text by text, with one id per language. With getLanguage() 3, text 2 and
    // language 1 give 1 + 1 + 3 * 1 = 5. The language must stay below getLanguage(): language 3 of
    // text 1 would give 4, the first row of text 2.
    const int textLangId = language + 1 + project->getLanguage() * (poId - 1);
    auto *lang = qobject_cast<TextLangPO *>(store->getPO(QStringLiteral("TextLang"), textLangId));
    if (!lang) {
        qWarning() << "TextOperator::updateVo: the language index not exist in textLanguagePoList"
                   << "\r\ntextLangId: " << textLangId;
        return false;
    }
    QFont font;
    // 75 and 50 are Bold and Normal on QFont's 0 to 99 weight scale.
    font.setWeight(po->getBold() ? 75 : 50);
    font.setItalic(po->getItalic());
    font.setUnderline(po->getUnderline());
    font.setLetterSpacing(QFont::AbsoluteSpacing, po->getDistance());
    font.setFamily(lang->getFont());
    // int() drops any fraction, so a size below 1 becomes 0. QFont refuses pixel sizes of 0 or
    // less, and the font then keeps its default size.
    const int pixels = int(lang->getFontSize());
    if (pixels > 0)
        font.setPixelSize(pixels);
    vo->setFont(font);
    vo->setCurState(po->getCurState());
    vo->setAlignment(po->getPosition());
    vo->setColor(colorFromText(po->getColor().text()));
    vo->setText(lang->getText());
    vo->setControlId(po->getControlId());
    vo->setTwinkle(po->getTwinkle());
    return true;
}

PictureOperator::PictureOperator()
    : BusinessObject(QStringLiteral("Picture"), QStringLiteral("Picture"))
{
}

PictureOperator::~PictureOperator() = default;

bool PictureOperator::updateVo(QObject *object, int poId)
{
    PictureVO *vo = nullptr;
    PicturePO *po = nullptr;
    if (!frame("PictureOperator", poName(), object, poId, &vo, &po))
        return false;
    vo->setControlId(po->getControlId());
    vo->setCurState(po->getCurState());
    vo->setId(po->getId());
    vo->setTwinkle(po->getTwinkle());
    vo->setStreach(po->getMatch() != 0);
    vo->setAlignment(po->getPosition());
    vo->setMargin(po->getDistance());
    // The row's own path wins; the library path is read only when that is empty.
    vo->setPath(po->getPath().isEmpty() ? po->getLibPath() : po->getPath());
    return true;
}
