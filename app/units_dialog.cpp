#include "app/units_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tessik {

UnitsDialog::UnitsDialog(QWidget* parent, const QString& preset) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Units"));
    setWindowIconText(QStringLiteral("Units"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Select DXF Import Units:"), this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);

    // One shared choice; each button's text is the unit name it stands for.
    m_choice = new QButtonGroup(this);
    inches_button = new QRadioButton(QStringLiteral("Inches"), this);
    millimeters_button = new QRadioButton(QStringLiteral("Millimeters"), this);
    centimeters_button = new QRadioButton(QStringLiteral("Centimeters"), this);
    int id = 0;
    for (QRadioButton* button : {inches_button, millimeters_button, centimeters_button}) {
        m_choice->addButton(button, id++);
        layout->addWidget(button, 0, Qt::AlignLeft);
    }
    QRadioButton* chosen = millimeters_button;
    if (preset == QLatin1String("Inches")) chosen = inches_button;
    if (preset == QLatin1String("Centimeters")) chosen = centimeters_button;
    chosen->setChecked(true);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &UnitsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &UnitsDialog::reject);
    layout->addWidget(buttons);

    // Not resizable: the dialog keeps the size its contents need.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString UnitsDialog::selected_unit() const
{
    // By button id, not by the shown text, which a style may decorate with a shortcut mark.
    static const char* const names[] = {"Inches", "Millimeters", "Centimeters"};
    const int id = m_choice->checkedId();
    return id >= 0 && id < 3 ? QString::fromLatin1(names[id]) : QString();
}

void UnitsDialog::accept()
{
    result = selected_unit();
    QDialog::accept();
}

std::optional<QString> UnitsDialog::ask(QWidget* parent, const QString& preset)
{
    UnitsDialog dialog(parent, preset);
    dialog.exec();
    return dialog.result;
}

}  // namespace tessik
