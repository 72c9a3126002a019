/*
 * Changes how Qt's accessibility layer presents chosen widgets without subclassing them. The
 * public helpers mark widgets with dynamic properties, and a factory installed on the first mark
 * turns marked widgets into custom accessible interfaces. The parent of a widget hidden from
 * assistive technology gets a container interface that leaves such children out. A label marked as
 * a link gets an interface that names it by its text and presses it through a Space key event.
 * PaintLink and LinkKey supply drawing and keys for such labels, Mnemonics hands out non-clashing
 * & shortcuts, and WithoutMnemonic strips them for spoken names.
 */
#include "notify/access.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>

namespace postern {

namespace {

// Dynamic property names. The first marks a widget to leave out, the second marks that widget's
// parent, and the third marks a link label. The factory and HiddenFromAssistiveTech read them
// back.
constexpr const char* HiddenProperty = "postern_hiddenFromAT";
constexpr const char* HoldsHiddenProperty = "postern_holdsHiddenFromAT";
constexpr const char* LinkProperty = "postern_link";

// A container whose accessible children are its child widgets less the decorations.
class FilteringAccessible final : public QAccessibleWidget {
public:
    explicit FilteringAccessible(QWidget* widget)
        : QAccessibleWidget(widget, widget->isWindow() ? QAccessible::Window : QAccessible::Client) {}

    // Count, lookup and index all work over the same filtered list, rebuilt on every call, so a
    // child marked hidden later is left out at the next query.
    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> shown = shownChildren();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        // A child that is not a widget, or that is filtered out, gives -1 from indexOf.
        return int(shownChildren().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    // Walks children() in object order, so a hidden widget shifts the indexes of those after it.
    // Child windows are left out too.
    QList<QWidget*> shownChildren() const {
        QList<QWidget*> shown;
        for (QObject* o : widget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && !w->isWindow() && !HiddenFromAssistiveTech(w))
                shown.append(w);
        }
        return shown;
    }
};

// A label that is a link: named by its text, pressed as the keyboard presses it.
class LinkAccessible final : public QAccessibleWidget {
public:
    explicit LinkAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Link) {
        addControllingSignal(QStringLiteral("linkActivated(QString)"));
    }

    QString text(QAccessible::Text t) const override {
        const auto* label = qobject_cast<const QLabel*>(widget());
        // An accessible name set on the widget wins. Otherwise the name is the label text without
        // its & marks, so '&Help' is read as 'Help'.
        if (t == QAccessible::Name && label && widget()->accessibleName().isEmpty())
            return WithoutMnemonic(label->text());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action != pressAction())
            return;
        // The press becomes a Space key event, the same route a keyboard user takes, so the
        // label's own key handling decides what happens.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(widget(), &press);
    }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Asked once per class of the object's ancestry: only the first (its own class) is answered here.
    if (!widget || className != QLatin1StringView(object->metaObject()->className()))
        return nullptr;
    // A label being destroyed is asked about too, once it is no more than a QWidget: no link of it then.
    if (widget->property(LinkProperty).toBool()) {
        auto* label = qobject_cast<QLabel*>(widget);
        // Only a real QLabel gets a link interface; any other marked widget gets none.
        return label ? new LinkAccessible(label) : nullptr;
    }
    if (widget->property(HoldsHiddenProperty).toBool())
        return new FilteringAccessible(widget);
    return nullptr;
}

void installFactory() {
    // A function-local static runs its initializer once, so the factory is installed only on the
    // first mark, however many widgets are marked.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void HideFromAssistiveTech(QWidget* widget) {
    installFactory();
    widget->setProperty(HiddenProperty, true);
    // The parent is flagged so that the factory gives it a filtering interface. A widget without a
    // parent is only marked.
    if (QWidget* parent = widget->parentWidget())
        parent->setProperty(HoldsHiddenProperty, true);
}

bool HiddenFromAssistiveTech(const QObject* object) {
    return object && object->property(HiddenProperty).toBool();
}

void MarkAsLink(QLabel* label) {
    installFactory();
    label->setProperty(LinkProperty, true);
    // StrongFocus lets Tab and clicks reach the label, so link keys and the focus frame drawn by
    // PaintLink apply to it.
    label->setFocusPolicy(Qt::StrongFocus);
}

void PaintLink(QLabel* label) {
    QPainter painter(label);
    QStyleOption option;
    option.initFrom(label);
    const int margin = label->margin();
    const QRect place = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    // The visual alignment swaps left and right for right-to-left layouts, while
    // TextForceLeftToRight still lays out the text itself left to right.
    int flags = int(QStyle::visualAlignment(label->layoutDirection(), label->alignment())) | Qt::TextForceLeftToRight;
    if (label->wordWrap())
        flags |= Qt::TextWordWrap;
    label->style()->drawItemText(&painter, place, flags, option.palette, label->isEnabled(), label->text(),
                                 label->foregroundRole());
    if (label->hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(label);
        focus.backgroundColor = label->palette().color(QPalette::Window);
        label->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, label);
    }
}

bool LinkKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

QString Mnemonics::add(const QString& text) {
    QString escaped = text;
    escaped.replace(u'&', QStringLiteral("&&"));
    // A letter or digit is free when its lower case is not yet taken, so 'S' and 's' clash.
    const auto free = [this](QChar c) { return c.isLetterOrNumber() && !m_taken.contains(c.toLower()); };
    qsizetype at = -1;
    // The first choice is the first free character that starts a word; failing that, any free
    // character. For example, with nothing taken, 'Save & Quit' becomes 'Save && Quit' and then
    // '&Save && Quit', taking 's'. A later 'Search' finds 's' taken and becomes 'S&earch'.
    for (qsizetype i = 0; i < escaped.size() && at < 0; ++i) {
        const bool wordStart = i == 0 || escaped[i - 1].isSpace();
        if (wordStart && free(escaped[i]))
            at = i;
    }
    for (qsizetype i = 0; i < escaped.size() && at < 0; ++i) {
        if (escaped[i] != u'&' && free(escaped[i]))
            at = i;
    }
    // With no free character, the escaped text is returned without a mnemonic.
    if (at < 0)
        return escaped;
    m_taken += escaped[at].toLower();
    return escaped.insert(at, u'&');
}

QString WithoutMnemonic(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An & skips ahead to the next character, which is copied as it stands. '&&A' gives '&A',
        // '&File' gives 'File', and an & in last place is kept.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

} // namespace postern
