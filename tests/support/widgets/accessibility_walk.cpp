/*
 * Walks a window's accessibility tree and turns what it finds into readable problem texts. walk()
 * collects nodes depth-first, parent before children, and AccessibilityProblems classifies each
 * node by its role, its name and whether its object counts as decoration.
 */
#include "widgets/accessibility_walk.h"

#include "notify/access.h"
#include "notify/effects.h"

#include <QAccessibleInterface>
#include <QSet>
#include <QWidget>

namespace postern::test {

namespace {

// Roles a user acts on directly, which therefore need a name a screen reader can speak.
bool operable(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::Link:
    case QAccessible::SpinBox:
    case QAccessible::ButtonMenu:
        return true;
    default:
        return false;
    }
}

// "?" stands in for the object name when the node has no QObject.
QString describe(const AccessibleNode& node) {
    return QStringLiteral("%1 (role %2, \"%3\")")
        .arg(node.object ? node.object->objectName() : QStringLiteral("?"))
        .arg(int(node.role))
        .arg(node.name);
}

// An invisible node is skipped together with its whole subtree; the depth limit of 30 ends the
// recursion on a very deep or cyclic tree.
void walk(QAccessibleInterface* iface, QList<AccessibleNode>& out, int depth) {
    if (!iface || !iface->isValid() || iface->state().invisible || depth > 30)
        return;
    out.append({iface->role(), iface->text(QAccessible::Name), iface->object()});
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), out, depth + 1);
}

} // namespace

QList<AccessibleNode> AccessibleNodes(QWidget* window) {
    QList<AccessibleNode> nodes;
    walk(QAccessible::queryAccessibleInterface(window), nodes, 0);
    return nodes;
}

QStringList AccessibilityProblems(QWidget* window) {
    QStringList problems;
    QSet<QString> texts;
    for (const AccessibleNode& node : AccessibleNodes(window)) {
        // The three checks form an else-if chain, so a node gets at most one of them, and a
        // decoration is reported as such even when it is also unnamed.
        const bool decoration = qobject_cast<Shape*>(node.object) || HiddenFromAssistiveTech(node.object);
        if (decoration)
            problems << QStringLiteral("decoration exposed: ") + describe(node);
        else if (operable(node.role) && node.name.trimmed().isEmpty())
            problems << QStringLiteral("no name: ") + describe(node);
        else if (node.role == QAccessible::Graphic && node.name.isEmpty())
            problems << QStringLiteral("unnamed picture: ") + describe(node);
        // Emptiness is judged on the trimmed name but duplicates on the exact name; the first
        // occurrence is not reported and each later one is, so three "Total" labels give two
        // problems.
        if (node.role == QAccessible::StaticText && !node.name.trimmed().isEmpty()) {
            if (texts.contains(node.name))
                problems << QStringLiteral("read twice: ") + describe(node);
            texts.insert(node.name);
        }
    }
    return problems;
}

} // namespace postern::test
