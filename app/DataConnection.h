#pragma once
// The wizard's data set: its choice through the data-selection module, the connect loop
// with the rights and data-version checks, the shared-server fetch and store, and closing
// it with its state recorded.
// Documented routines: SelectAndConnectData, ReceiveShareData, SendShareData.
// Carries: ShowProgress.

#include <QString>

#include <cstdint>
#include <memory>

class QWidget;
class TDataSentakuListCtl;
class TxAnimeProgressDialog;

// The progress window of a long step over the form: the program folder's animation and no
// cancel button.
void ShowProgress(TxAnimeProgressDialog& progress, QWidget* form, const QString& caption, const QString& text);

class DataConnection
{
public:
    // selectionPattern and dataVersionMajor: the export's data-selection parameters.
    DataConnection(TxAnimeProgressDialog& progress, QWidget* form, int selectionPattern,
                   const QString& dataVersionMajor);
    ~DataConnection();
    DataConnection(const DataConnection&) = delete;
    DataConnection& operator=(const DataConnection&) = delete;

    // Has the operator choose a data set (ask, or the remembered folder once) and connects
    // it, asking again after each failed check. False when the operator gave up.
    bool SelectAndConnectData(int syoriType, bool ask);
    // 1 done or nothing to do, 0 failed (a message has been shown).
    int ReceiveShareData(bool automate);
    int SendShareData();

    bool Connected() const { return m_connected; }
    // Closes the data set, recording its state in its information file and catalogue row.
    void Disconnect();
    // The close of the program: the data set is connected again when the connection was
    // lost, then closed with its state recorded. Database errors pass to the caller.
    void CloseForExit();

private:
    TDataSentakuListCtl& listCtl();
    // The chosen folder's place on the shared server; false after showing failure when it
    // cannot be converted.
    bool toSharePath(const QString& failure, QString& sharePath, int32_t& netDrive, int32_t& kyoyuLock);

    TxAnimeProgressDialog& m_progress;
    QWidget* m_form;
    int m_selectionPattern;
    QString m_dataVersionMajor;
    bool m_connected = false;
    std::unique_ptr<TDataSentakuListCtl> m_listCtl;
};
