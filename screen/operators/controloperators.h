/*
 * Declares an ItemOperator subclass for each control type by expanding one macro. Each expansion
 * fixes the type code as a constant and passes it to the base constructor, while the destructor
 * and updateVo() are only declared. A new entry therefore needs both defined in a .cpp file, or
 * the program does not link. The macro is undefined at the end so that its name stays out of the
 * including files.
 */
#pragma once

#include "ostrel_screen_export.h"

#include "screen/operators/itemoperator.h"

// The 31 control operators: each fills the item of its type code from the
// row of its control table.
#define OSTREL_CONTROL_OPERATOR(Name, code)                                                                  \
    class OSTREL_SCREEN_EXPORT Control##Name##Operator : public ItemOperator                                \
    {                                                                                                        \
    public:                                                                                                  \
        static constexpr int TypeCode = code;                                                               \
        Control##Name##Operator() : ItemOperator(TypeCode) {}                                                \
        ~Control##Name##Operator() override;                                                                 \
        bool updateVo(QObject *vo, int poId) override;                                                       \
    };

// The first argument becomes part of the class name and the second its TypeCode: this line gives
// ControlLineOperator with 0x10011 (65553). No two entries share a code. A definition that uses
// CONTROL_FRAME has to give it the same name, so that its warnings name the right class.
OSTREL_CONTROL_OPERATOR(Line, 0x10011)
OSTREL_CONTROL_OPERATOR(Foldline, 0x10013)
OSTREL_CONTROL_OPERATOR(LineCircle, 0x10019)
OSTREL_CONTROL_OPERATOR(FreeLine, 0x10014)
OSTREL_CONTROL_OPERATOR(Rect, 0x1000F)
OSTREL_CONTROL_OPERATOR(RoundRect, 0x1001A)
OSTREL_CONTROL_OPERATOR(Ellipse, 0x10010)
OSTREL_CONTROL_OPERATOR(Polygon, 0x10012)
OSTREL_CONTROL_OPERATOR(Arc, 0x1001B)
OSTREL_CONTROL_OPERATOR(RegularPolygon, 147)
OSTREL_CONTROL_OPERATOR(StaticText, 107)
OSTREL_CONTROL_OPERATOR(Table, 105)
OSTREL_CONTROL_OPERATOR(Scale, 106)
OSTREL_CONTROL_OPERATOR(BitButton, 10)
OSTREL_CONTROL_OPERATOR(WordButton, 11)
OSTREL_CONTROL_OPERATOR(ScreenButton, 12)
OSTREL_CONTROL_OPERATOR(FunctionButton, 13)
OSTREL_CONTROL_OPERATOR(BitLamp, 14)
OSTREL_CONTROL_OPERATOR(MultiStateLamp, 15)
OSTREL_CONTROL_OPERATOR(MultiStateButton, 16)
OSTREL_CONTROL_OPERATOR(NumberDisplay, 17)
OSTREL_CONTROL_OPERATOR(NumberInput, 18)
OSTREL_CONTROL_OPERATOR(ASCIIDisplay, 19)
OSTREL_CONTROL_OPERATOR(ASCIIInput, 20)
OSTREL_CONTROL_OPERATOR(TimeDisplay, 22)
OSTREL_CONTROL_OPERATOR(DateDisplay, 23)
OSTREL_CONTROL_OPERATOR(WeekDisplay, 24)
OSTREL_CONTROL_OPERATOR(BarGraphic, 21)
OSTREL_CONTROL_OPERATOR(GIFDisplay, 101)
OSTREL_CONTROL_OPERATOR(StaticPicture, 100)
OSTREL_CONTROL_OPERATOR(PictureDisplay, 26)

#undef OSTREL_CONTROL_OPERATOR
