/*
 * Runs the toolkit's standard message boxes for the four icon kinds through one helper, which
 * builds the box first and then either hands it to the test responder or executes it modally. With
 * a responder set, nothing is shown: the box only supplies its buttons and their texts, and the
 * responder's index is mapped back to a standard button.
 */
#include "ui/StandardBox.h"

#include "ui/CMessageBox.h"

#include <QAbstractButton>

namespace StandardBox {
namespace {

QMessageBox::StandardButton run(QMessageBox::Icon icon, int kind, QWidget *parent, const QString &title,
                                const QString &text, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton)
{
    // The box is built even when a responder answers, because its buttons give the texts the user
    // would see.
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    if (const CMessageBox::Responder &answer = CMessageBox::responder()) {
        QList<QMessageBox::StandardButton> order;
        BoxRequest request;
        request.kind = kind;
        request.title = title;
        request.text = text;
        request.standard = true;
        // Standard buttons are single bits, so walking them from the lowest up lists the present
        // ones in ascending order: Yes | No gives [Yes, No], and an answer of 1 returns No.
        for (uint bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
            const auto standard = static_cast<QMessageBox::StandardButton>(bit);
            if (QAbstractButton *button = box.button(standard)) {
                order.append(standard);
                // Ampersands mark keyboard mnemonics and are removed, so the responder sees the
                // texts as they are displayed.
                request.buttons.append(button->text().remove(QLatin1Char('&')));
            }
        }
        const int index = answer(request);
        // An index below zero or past the last button answers NoButton.
        return index >= 0 && index < order.size() ? order.at(index) : QMessageBox::NoButton;
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return run(QMessageBox::Information, BoxRequest::Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return run(QMessageBox::Warning, BoxRequest::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return run(QMessageBox::Critical, BoxRequest::Critical, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return run(QMessageBox::Question, BoxRequest::Question, parent, title, text, buttons, defaultButton);
}

} // namespace StandardBox
