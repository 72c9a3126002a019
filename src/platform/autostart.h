#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// The desktop's per-user autostart entry (freedesktop Desktop Entry and Autostart rules), which stands
// in for the machine-wide Run value of the registry.
namespace postern::autostart {

// One argument of an Exec key as it is written in the file: quoted when it holds a reserved character, with
// the quoting escapes, "%%" for "%", and then the escapes of a string value ("\\", "\n", "\t", "\r").
QString execArgument(const QString& arg);
// The arguments of an Exec value as written in the file; empty when the quoting is unbalanced.
QStringList execArguments(QStringView fileValue);

// The whole entry: Type=Application, Name=KorvaMAIL, TryExec=program, Exec=program (one argument).
QByteArray desktopEntry(const QString& program);
// The program of the entry's Exec key (its first argument), or the empty text when there is none.
QString programOf(QByteArrayView entry);

// File operations; none reports failure. write() is atomic and makes missing folders 0700.
void write(const QString& path, const QString& program);
QString read(const QString& path);
void remove(const QString& path);

} // namespace postern::autostart
