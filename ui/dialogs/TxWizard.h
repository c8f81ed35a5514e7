#pragma once
// The page stack of the suite's wizards. It takes over a Back and a Next button
// placed elsewhere on the form, moves one page per press, gives Next its
// finishing caption on the last page, hides Back on the first page, and keeps a
// header and an information label in step with the page. OnNextClicking may
// refuse a press; OnNextClick tells the owner whether the last page was finished.
// A press while another is being handled (its check's message box is up) is ignored,
// so quick Next and Back presses never move the page under a box.

#include <QPointer>
#include <QStackedWidget>
#include <QStringList>

#include <functional>

#include <QAbstractButton>
#include <QLabel>

class TxWizard : public QStackedWidget
{
    Q_OBJECT
public:
    explicit TxWizard(QWidget* parent = nullptr);

    QString NextButtonCap = QStringLiteral("次へ(&N) >");
    QString NextButtonFinCap = QStringLiteral("完了(&F)");
    QString BackButtonCap = QStringLiteral("< 戻る(&B)");

    QAbstractButton* NextButton() const { return m_next; }
    void SetNextButton(QAbstractButton* button);
    QAbstractButton* BackButton() const { return m_back; }
    void SetBackButton(QAbstractButton* button);
    QLabel* LblHeader() const { return m_header; }
    void SetLblHeader(QLabel* label);
    QLabel* LblInfo() const { return m_info; }
    void SetLblInfo(QLabel* label);
    const QStringList& HeaderCaption() const { return m_headerCaption; }
    void SetHeaderCaption(const QStringList& lines) { m_headerCaption = lines; }
    const QStringList& InfoCaption() const { return m_infoCaption; }
    void SetInfoCaption(const QStringList& lines) { m_infoCaption = lines; }

    std::function<void()> OnBackClick;
    std::function<void(bool finalState)> OnNextClick;
    std::function<void(bool finalState, bool& allowChange)> OnNextClicking;

    void NextClick();
    void BackClick();

private:
    void showCaptions();

    QPointer<QAbstractButton> m_next;
    QPointer<QAbstractButton> m_back;
    QPointer<QLabel> m_header;
    QPointer<QLabel> m_info;
    QStringList m_headerCaption;
    QStringList m_infoCaption;
    bool m_pressing = false;
};
