#pragma once
// UnitsDialog: the question asked for a DXF drawing that names no unit.
//
// A modal dialog in front of its parent with three choices, "Inches", "Millimeters" and
// "Centimeters", and OK and Cancel. The drawing's preset is chosen at first ("Millimeters" unless
// told otherwise: a drawing that measures in imperial units presets "Inches"). The choice only sets
// the flattening tolerance of the import; the drawing's coordinates are shown as they are.

#include <QDialog>
#include <QString>

#include <optional>

class QButtonGroup;
class QRadioButton;

namespace tessik {

class UnitsDialog : public QDialog {
    Q_OBJECT

  public:
    // `preset`: the unit chosen at first; a name that is none of the three chooses
    // "Millimeters".
    explicit UnitsDialog(QWidget* parent = nullptr,
                         const QString& preset = QStringLiteral("Millimeters"));

    // The chosen unit name after OK; none after Cancel or any other way of closing. (It hides
    // QDialog::result(), the accept/reject code, which exec() returns anyway.)
    std::optional<QString> result;

    // The unit name the selected radio button stands for.
    QString selected_unit() const;

    // Shows the dialog modally in front of `parent`, `preset` chosen, and returns its result.
    static std::optional<QString> ask(QWidget* parent,
                                      const QString& preset = QStringLiteral("Millimeters"));

    QRadioButton* inches_button = nullptr;
    QRadioButton* millimeters_button = nullptr;
    QRadioButton* centimeters_button = nullptr;

    void accept() override;

  private:
    QButtonGroup* m_choice = nullptr;
};

}  // namespace tessik
