// View > "Simulate...": the simulation's set-up for the program shown. The tool table by T
// number and the default tool (the settings' TOOL table, saved with the other settings), the
// stock's bounds (each left empty keeps its default, shown greyed in the field), and the grid
// (a most number of cells or a cell size, the setting STOCK_GRID). "Simulate" checks every
// entry, takes them and shows the stock simulated with them; a problem is said in the dialog,
// which stays open.

#include "app/application.h"
#include "app/stock.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <set>
#include <string>

#include "gcode/g_code_reader.h"
#include "model/settings_file.h"
#include "sim/tool.h"

namespace tessik {

namespace {

const char* const bound_names[6] = {"stock_x0", "stock_y0", "stock_z0",
                                    "stock_x1", "stock_y1", "stock_z1"};

QString number_text(double value)
{
    return QString::number(value, 'g', 6);
}

// A number as typed in the dialog (a decimal point, an optional sign); none otherwise.
std::optional<double> typed_number(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

void Application::menu_Simulate()
{
    if (simulate_window != nullptr) {
        simulate_window->show();
        simulate_window->raise();
        simulate_window->activateWindow();
        return;
    }
    auto* dialog = new QDialog(this);
    simulate_window = dialog;
    dialog->setObjectName(QStringLiteral("simulate_window"));
    dialog->setWindowTitle(QStringLiteral("Simulate"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(dialog);

    // Lengths as the program's figures are shown (View > Units).
    const ShownLengths lengths = shown_lengths();
    const bool program =
        !m_shown_program.isEmpty() && (lengths.unit == "mm" || lengths.unit == "in");
    const QString unit = program ? QString::fromStdString(lengths.unit) : QStringLiteral("in");
    const double scale = program ? lengths.scale : 1.0;
    const std::optional<StockResult>& facts = m_stock->facts;

    // --- Tools ---
    auto* tools_box = new QGroupBox(QStringLiteral("Tools"), dialog);
    auto* tools_column = new QVBoxLayout(tools_box);
    auto* table = new QTableWidget(0, 2, tools_box);
    table->setObjectName(QStringLiteral("tool_table"));
    table->setHorizontalHeaderLabels({QStringLiteral("T"), QStringLiteral("Tool")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setColumnWidth(0, 60);
    QString default_text;
    const std::string tool_text = TOOL.toStdString();
    for (const std::string_view entry : table_entries(tool_text)) {
        const std::string_view name = table_entry_name(entry);
        const QString description = QString::fromUtf8(entry.substr(name.size()).data(),
                                                      qsizetype(entry.size() - name.size()))
                                        .trimmed();
        if (name == "default") {
            default_text = description;
            continue;
        }
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(
            row, 0, new QTableWidgetItem(QString::fromUtf8(name.data(), qsizetype(name.size()))));
        table->setItem(row, 1, new QTableWidgetItem(description));
    }
    tools_column->addWidget(table);
    auto* tool_buttons = new QHBoxLayout;
    auto* add_tool = new QPushButton(QStringLiteral("Add Tool"), tools_box);
    add_tool->setObjectName(QStringLiteral("add_tool_button"));
    auto* remove_tool = new QPushButton(QStringLiteral("Remove Tool"), tools_box);
    remove_tool->setObjectName(QStringLiteral("remove_tool_button"));
    tool_buttons->addWidget(add_tool);
    tool_buttons->addWidget(remove_tool);
    tool_buttons->addStretch(1);
    tools_column->addLayout(tool_buttons);
    connect(add_tool, &QPushButton::clicked, table, [table]() {
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
        table->setItem(row, 1, new QTableWidgetItem(QStringLiteral("flat 1/4in")));
        table->setCurrentCell(row, 1);
        table->editItem(table->item(row, 1));
    });
    connect(remove_tool, &QPushButton::clicked, table, [table]() {
        const int row = table->currentRow();
        if (row >= 0) table->removeRow(row);
    });
    auto* default_row = new QHBoxLayout;
    default_row->addWidget(new QLabel(QStringLiteral("Default Tool"), tools_box));
    auto* default_tool = new QLineEdit(default_text, tools_box);
    default_tool->setObjectName(QStringLiteral("default_tool"));
    default_tool->setPlaceholderText(
        QString::fromLatin1(sim::kDefaultToolText.data(), qsizetype(sim::kDefaultToolText.size())));
    default_row->addWidget(default_tool, 1);
    tools_column->addLayout(default_row);
    QString used = QStringLiteral(
        "Tools: a kind and a diameter with its unit: flat 1/4in, "
        "ball 6mm, vbit 0.5in 60 (the included angle), bull 10mm 2mm "
        "(the corner radius). The default tool cuts the moves before "
        "the first T word and those of T numbers not listed.");
    if (facts) {
        QStringList numbers;
        for (const std::int32_t number : facts->tool_numbers) {
            if (number != kNoTool) numbers << QStringLiteral("T%1").arg(number);
        }
        used +=
            numbers.isEmpty()
                ? QStringLiteral("\nThe program names no tool.")
                : QStringLiteral("\nThe program uses %1.").arg(numbers.join(QStringLiteral(", ")));
    }
    auto* used_label = new QLabel(used, tools_box);
    used_label->setObjectName(QStringLiteral("tools_used_label"));
    used_label->setWordWrap(true);
    tools_column->addWidget(used_label);
    column->addWidget(tools_box);

    // --- Stock ---
    auto* stock_box = new QGroupBox(
        QStringLiteral("Stock (%1; empty: the default, shown grey)").arg(unit), dialog);
    auto* stock_grid = new QGridLayout(stock_box);
    stock_grid->addWidget(new QLabel(QStringLiteral("Lowest"), stock_box), 0, 1);
    stock_grid->addWidget(new QLabel(QStringLiteral("Highest"), stock_box), 0, 2);
    const std::array<std::optional<double>, 6> given = stock_bounds();
    QLineEdit* bounds[6] = {};
    for (int axis = 0; axis < 3; ++axis) {
        stock_grid->addWidget(new QLabel(QString(QLatin1Char("XYZ"[axis])), stock_box), axis + 1,
                              0);
        for (int side = 0; side < 2; ++side) {
            const int k = side * 3 + axis;
            auto* edit = new QLineEdit(stock_box);
            edit->setObjectName(QString::fromLatin1(bound_names[k]));
            if (given[std::size_t(k)]) edit->setText(number_text(*given[std::size_t(k)] * scale));
            if (facts && facts->has_default_stock) {
                const sim::StockBox& box = facts->default_stock;
                edit->setPlaceholderText(
                    number_text((side == 0 ? box.min : box.max)[std::size_t(axis)] * scale));
            } else {
                edit->setPlaceholderText(QStringLiteral("default"));
            }
            stock_grid->addWidget(edit, axis + 1, side + 1);
            bounds[k] = edit;
        }
    }
    column->addWidget(stock_box);

    // --- Cells ---
    auto* cells_box = new QGroupBox(QStringLiteral("Cells"), dialog);
    auto* cells_grid = new QGridLayout(cells_box);
    auto* by_count = new QRadioButton(QStringLiteral("At most"), cells_box);
    by_count->setObjectName(QStringLiteral("cells_radio"));
    auto* count = new QLineEdit(cells_box);
    count->setObjectName(QStringLiteral("cells_edit"));
    count->setPlaceholderText(QStringLiteral("4000000"));
    auto* by_size = new QRadioButton(QStringLiteral("Apart by"), cells_box);
    by_size->setObjectName(QStringLiteral("cell_size_radio"));
    auto* size = new QLineEdit(cells_box);
    size->setObjectName(QStringLiteral("cell_size_edit"));
    cells_grid->addWidget(by_count, 0, 0);
    cells_grid->addWidget(count, 0, 1);
    cells_grid->addWidget(new QLabel(QStringLiteral("cells"), cells_box), 0, 2);
    cells_grid->addWidget(by_size, 1, 0);
    cells_grid->addWidget(size, 1, 1);
    cells_grid->addWidget(new QLabel(unit, cells_box), 1, 2);
    const std::optional<sim::GridOptions> grid = parse_stock_grid(STOCK_GRID.toStdString());
    if (grid && grid->cell_size) {
        by_size->setChecked(true);
        size->setText(number_text(*grid->cell_size * (unit == QLatin1String("mm") ? 25.4 : 1.0)));
    } else {
        by_count->setChecked(true);
        count->setText(QString::number(grid ? grid->max_cells : sim::kDefaultMaxCells));
    }
    if (facts) {
        const sim::Grid& g = facts->grid;
        auto* now = new QLabel(QStringLiteral("Now %1 x %2 cells, %3 %4 apart")
                                   .arg(g.nx)
                                   .arg(g.ny)
                                   .arg(number_text(std::max(g.dx, g.dy) * scale), unit),
                               cells_box);
        now->setObjectName(QStringLiteral("cells_now_label"));
        cells_grid->addWidget(now, 2, 0, 1, 3);
    }
    column->addWidget(cells_box);

    auto* problem = new QLabel(dialog);
    problem->setObjectName(QStringLiteral("problem_label"));
    problem->setWordWrap(true);
    problem->setStyleSheet(QStringLiteral("color: red;"));
    problem->hide();
    column->addWidget(problem);

    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* simulate =
        buttons->addButton(QStringLiteral("Simulate"), QDialogButtonBox::AcceptRole);
    simulate->setObjectName(QStringLiteral("simulate_button"));
    buttons->addButton(QDialogButtonBox::Cancel);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    const auto take = [=, this]() {
        const auto refuse = [problem](const QString& text) {
            problem->setText(text);
            problem->show();
        };
        // The tool table, each entry read as the simulation reads it.
        QStringList entries;
        std::set<std::int32_t> numbers;
        for (int row = 0; row < table->rowCount(); ++row) {
            const QString number_text_typed =
                table->item(row, 0) != nullptr ? table->item(row, 0)->text().trimmed() : QString();
            const QString description =
                table->item(row, 1) != nullptr ? table->item(row, 1)->text().trimmed() : QString();
            if (number_text_typed.isEmpty() && description.isEmpty()) continue;
            const std::optional<std::int32_t> number =
                sim::parse_tool_number(number_text_typed.toStdString());
            if (!number) {
                refuse(QStringLiteral("Tool row %1: \"%2\" is not a tool number (0 to 2147483647)")
                           .arg(row + 1)
                           .arg(number_text_typed));
                return;
            }
            if (!numbers.insert(*number).second) {
                refuse(
                    QStringLiteral("Tool row %1: T%2 is listed twice").arg(row + 1).arg(*number));
                return;
            }
            try {
                sim::parse_tool(description.toStdString(), "in");
            } catch (const sim::SimError& error) {
                refuse(QStringLiteral("T%1: %2").arg(*number).arg(QString::fromUtf8(error.what())));
                return;
            }
            entries << QStringLiteral("%1 %2").arg(*number).arg(description);
        }
        const QString default_typed = default_tool->text().trimmed();
        if (!default_typed.isEmpty()) {
            try {
                sim::parse_tool(default_typed.toStdString(), "in");
            } catch (const sim::SimError& error) {
                refuse(QStringLiteral("Default tool: %1").arg(QString::fromUtf8(error.what())));
                return;
            }
            entries << QStringLiteral("default %1").arg(default_typed);
        }
        // The bounds, in inches as the view draws.
        std::array<std::optional<double>, 6> stock;
        for (int k = 0; k < 6; ++k) {
            const QString typed = bounds[k]->text().trimmed();
            if (typed.isEmpty()) continue;
            const std::optional<double> value = typed_number(typed);
            if (!value) {
                refuse(QStringLiteral("Stock %1%2: \"%3\" is not a number")
                           .arg(QLatin1Char("XYZ"[k % 3]))
                           .arg(k / 3)
                           .arg(typed));
                return;
            }
            stock[std::size_t(k)] = *value / scale;
        }
        for (int axis = 0; axis < 3; ++axis) {
            const auto& lo = stock[std::size_t(axis)];
            const auto& hi = stock[std::size_t(axis + 3)];
            if (lo && hi && !(*lo < *hi)) {
                refuse(QStringLiteral("Stock: %1 lowest must be below %1 highest")
                           .arg(QLatin1Char("XYZ"[axis])));
                return;
            }
        }
        QString grid_setting;
        if (by_size->isChecked()) {
            const std::optional<double> value = typed_number(size->text());
            if (!value || !(*value > 0.0)) {
                refuse(QStringLiteral("Cells: the distance apart must be a number above 0"));
                return;
            }
            grid_setting = QStringLiteral("%1 %2").arg(number_text(*value), unit);
        } else {
            const QString typed = count->text().trimmed().isEmpty()
                                      ? QString::number(sim::kDefaultMaxCells)
                                      : count->text().trimmed();
            bool ok = false;
            const qlonglong cells = typed.toLongLong(&ok);
            if (!ok || cells < 4 || cells > qlonglong(sim::kMaxCells)) {
                refuse(QStringLiteral("Cells: at most 4 to 50000000 cells"));
                return;
            }
            grid_setting = QString::number(cells);
        }
        TOOL = entries.join(QLatin1Char('\n'));
        STOCK_GRID = grid_setting;
        set_stock_bounds(stock);
        dialog->accept();
        if (show_stock.get()) {
            request_stock(true, true);
        } else {
            show_stock.set(true);
        }
    };
    connect(buttons, &QDialogButtonBox::accepted, dialog, take);
    dialog->show();
}

}  // namespace tessik
