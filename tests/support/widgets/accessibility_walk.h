#pragma once

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace postern::test {

// One object a screen reader meets in a window: what Qt's accessibility interface (and so at-spi) reports.
struct AccessibleNode {
    QAccessible::Role role;
    QString name;
    QObject* object;
};

// Every object reached from window's accessible interface through its children, the invisible ones left out.
QList<AccessibleNode> AccessibleNodes(QWidget* window);

// What keeps a screen-reader user from the window: an operable control without a name, a decoration that is
// exposed (a circle, a shadow text, a picture without a name), a static text read twice. Empty when none.
QStringList AccessibilityProblems(QWidget* window);

} // namespace postern::test
