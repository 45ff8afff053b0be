#pragma once

#include "ostrel_screen_export.h"

#include "project/operators/businessobject.h"

// Makes a screen's Scene from its Scene row and brings the scene's items in
// line with the screen's SceneControl rows.
class OSTREL_SCREEN_EXPORT SceneOperator : public BusinessObject
{
public:
    SceneOperator();
    ~SceneOperator() override;
    // A new, unfilled scene without parent; poId is not used.
    QObject *createVo(int poId) override;
    // True once the row was found, whatever happened to single items; false
    // for a null scene, a missing row, or a scene deleted during the build.
    bool updateVo(QObject *vo, int poId) override;
};

// Makes and places one screen item per SceneControl row; the control's own
// row is left to the control operator of its type.
class OSTREL_SCREEN_EXPORT SceneControlOperator : public BusinessObject
{
public:
    SceneControlOperator();
    ~SceneControlOperator() override;
    // A new, unfilled item of the row's type, or null.
    QObject *createVo(int poId) override;
    bool updateVo(QObject *vo, int poId) override;

    // The control type code an item was last filled for (-1: none).
    static int itemType(const QObject *item);
};
