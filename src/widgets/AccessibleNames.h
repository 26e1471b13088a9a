// What a screen reader is told of a window's controls: a field takes its label as buddy and its
// name from the label's words (never its own value), and a list box is named by that name, with
// its current entry as the value, on every platform.
#pragma once

#include <QString>
#include <initializer_list>

class QLabel;
class QWidget;

// The label's words as a name: without the mnemonic's '&', a "(&A)" mark and a final colon.
QString PlainLabelText(QString text);

// `label` becomes the buddy of `field` (its mnemonic focuses the field; the field is LABELLED_BY
// it), and the field is named by the label's words. Call again after the label's text changes.
void LabelField(QLabel* label, QWidget* field);

// The caption with its mnemonic: "&" before the letter where the caption has it, otherwise
// "(&X)" after it, as windows in Chinese show it (before a final colon). A "&" of the text itself
// stays a "&".
QString WithMnemonic(QString caption, char key);

// LabelField with the mnemonic `key` on the label: Alt and the letter move to the field.
void LabelField(QLabel* label, QWidget* field, char key);

// Gives each button, check box and radio button of `window` without a mnemonic one: the first
// letter or digit of its caption that no other control of the window uses, or else the first free
// letter as "(&X)" (a Chinese caption). `skip`: buttons that Enter and Escape press already (OK,
// Cancel). Call after the captions are set.
void AssignMnemonics(QWidget* window, std::initializer_list<const QWidget*> skip);

// Names `field` (and the line edit of an editable list box) with `name`'s plain words, for a
// field whose visible label is not a QLabel (a radio button, a group's title).
void NameField(QWidget* field, const QString& name);

// Installs the accessibility factory for list boxes: Qt names a QComboBox by its current entry
// on Linux, so a screen reader would say "male" for the Gender list. Once per application.
void InstallAccessibleWidgets();
