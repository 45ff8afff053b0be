/*
 * Screen items are built from integer type codes through a table of plain function pointers. The
 * constructor fills the table with the built-in classes, registerCreator() adds further codes, and
 * create() looks a code up and calls its function. One shared factory is built on first use; after
 * release(), the next instance() call builds a fresh one that holds the built-in codes alone.
 */
#include "screen/itemfactory.h"

#include "screen/buttonitems.h"
#include "screen/clockitems.h"
#include "screen/lampitems.h"
#include "screen/numberitems.h"
#include "screen/passiveitems.h"
#include "screen/pictureitems.h"
#include "screen/shapeitems.h"
#include "screen/textitems.h"

namespace {

// Returns a reference to the pointer itself, so that instance() and release() can both reassign
// it.
ItemFactory *&factoryInstance()
{
    static ItemFactory *instance = nullptr;
    return instance;
}

// A constructor has no address to store, so this wrapper gives T the PItemConstructor signature. T
// needs a constructor taking (parent, scene).
template <typename T>
AbstractItem *make(AbstractItem *parent, QGraphicsScene *scene)
{
    return new T(parent, scene);
}

} // namespace

ItemFactory::ItemFactory()
{
    // QMap::insert() replaces an existing entry, so a code repeated in this list would silently
    // keep the later class, unlike in registerCreator().
    m_creators.insert(10, &make<BitButton>);
    m_creators.insert(11, &make<WordButton>);
    m_creators.insert(12, &make<ScreenButton>);
    m_creators.insert(13, &make<FunctionButton>);
    m_creators.insert(14, &make<BitLamp>);
    m_creators.insert(15, &make<MultiStateLamp>);
    m_creators.insert(16, &make<MultiStateButton>);
    m_creators.insert(17, &make<NumberDisplay>);
    m_creators.insert(18, &make<NumberInput>);
    m_creators.insert(19, &make<ASCIIDisplay>);
    m_creators.insert(20, &make<ASCIIInput>);
    m_creators.insert(21, &make<BarGraphic>);
    m_creators.insert(22, &make<TimeDisplay>);
    m_creators.insert(23, &make<DateDisplay>);
    m_creators.insert(24, &make<WeekDisplay>);
    m_creators.insert(26, &make<PictureDisplay>);
    m_creators.insert(100, &make<StaticPicture>);
    m_creators.insert(101, &make<GIFDisplay>);
    m_creators.insert(105, &make<Table>);
    m_creators.insert(106, &make<Scale>);
    m_creators.insert(107, &make<StaticText>);
    m_creators.insert(147, &make<RegularPolygon>);
    m_creators.insert(65551, &make<Rect>);
    m_creators.insert(65552, &make<Ellipse>);
    m_creators.insert(65553, &make<Line>);
    m_creators.insert(65554, &make<Polygon>);
    m_creators.insert(65555, &make<Foldline>);
    m_creators.insert(65556, &make<FreeLine>);
    m_creators.insert(65561, &make<LineCircle>);
    m_creators.insert(65562, &make<RoundRect>);
    m_creators.insert(65563, &make<Arc>);
}

ItemFactory::~ItemFactory() = default;

ItemFactory *ItemFactory::instance()
{
    if (!factoryInstance())
        factoryInstance() = new ItemFactory;
    return factoryInstance();
}

void ItemFactory::release()
{
    ItemFactory *instance = factoryInstance();
    // Cleared before the delete, so that an instance() call made during destruction does not
    // return the dying object.
    factoryInstance() = nullptr;
    delete instance;
}

bool ItemFactory::registerCreator(int code, const PItemConstructor &creator)
{
    if (m_creators.contains(code))
        return false;
    m_creators.insert(code, creator);
    return true;
}

QList<int> ItemFactory::types() { return m_creators.keys(); }

AbstractItem *ItemFactory::create(int code, AbstractItem *parent, QGraphicsScene *scene)
{
    const auto it = m_creators.constFind(code);
    // A null function can be registered and then occupies its code; it is treated here like an
    // unknown code.
    if (it == m_creators.constEnd() || !it.value())
        return nullptr;
    return it.value()(parent, scene);
}
