#pragma once
// The build-menu explorer: a builder's menu pages 2 to 8 as six build buttons with the
// units' pictures. A free button puts a build-menu entry template on the clipboard; a
// taken one names the units on it. It reads the tables only. Its hidden pictures greybox
// and Image9 hold the stock pictures its page is drawn with.

#include "windows/SharedWindow.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace windows {
class ProgressBar;
}

namespace buildmenus {

class FreeBuildIDs : public QDialog, public windows::SharedWindow<FreeBuildIDs> {
    Q_OBJECT
public:
    QPushButton* Command1() const; // Done
    QPushButton* Command2() const; // Choose builder unit
    windows::ProgressBar* bar1() const;
    QLabel* Label9() const;  // the builder's unit name
    QLabel* Label10() const; // its side and name
    QLabel* Label11() const;
    QLabel* Image1() const;          // next page
    QLabel* Image2() const;          // previous page
    QLabel* Image(int button) const; // Image3 to Image8: buttons 0 to 5
    QLineEdit* Text1() const;        // the page
    QLabel* greybox() const;
    QLabel* Image9() const;

    void CloseMenuCheck();
    void ChooseBuilderUnit();
    void NextMenuPage();
    void PreviousMenuPage();
    void MenuPageChanged();
    void MenuButtonClick(int button);
    void UpdateICONSdamit();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<FreeBuildIDs>;
    FreeBuildIDs();
};

// The clipboard text for a free button: a build-menu entry of that page and button.
QString MenuEntryTemplate(const QString& page, int button, const QString& builder);
// What a click on a taken button says about entry k of BuildMenus.
QString TakenPositionText(int entry, int button, int page, const QString& builder);

} // namespace buildmenus
