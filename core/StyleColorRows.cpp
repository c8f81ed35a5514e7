#include "core/StyleColorRows.h"

#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

void readStyleColor(FbTransaction& tr, int opCode, const QString& styleName, QString& text)
{
    FbQuery q(tr, QStringLiteral("SELECT SSTR FROM STYLECOLOR"));
    q.AddLine(QStringLiteral("WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
    q.Bind({{"OPCODE", opCode}, {"STYLENAME", styleName}});
    for (q.Open(); !q.Eof(); q.Next())
        text = q.Field(0).AsString();
    q.Close();
}

void writeStyleColor(FbTransaction& tr, int opCode, const QString& styleName, const QString& text)
{
    FbQuery q(tr, QStringLiteral("SELECT COUNT(OPCODE) AS RECCNT FROM STYLECOLOR"));
    q.AddLine(QStringLiteral("WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
    q.Bind({{"OPCODE", opCode}, {"STYLENAME", styleName}});
    q.Open();
    const bool exists = q.FieldByName(QStringLiteral("RECCNT")).AsInteger() > 0;
    q.Close();
    if (exists) {
        q.SetSQL(QStringLiteral("UPDATE STYLECOLOR SET OPCODE=:OPCODE,STYLENAME=:STYLENAME,LINECOLOR1=:LINECOLOR1,"
                                "LINECOLOR2=:LINECOLOR2,LINECOLOR3=:LINECOLOR3,LINECOLOR4=:LINECOLOR4,"
                                "LINECOLOR5=:LINECOLOR5,NETCOLOR1=:NETCOLOR1,NETCOLOR2=:NETCOLOR2,SSTR=:SSTR"));
        q.AddLine(QStringLiteral("WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
    } else {
        q.SetSQL(QStringLiteral("INSERT INTO STYLECOLOR(OPCODE,STYLENAME,LINECOLOR1,LINECOLOR2,LINECOLOR3,"
                                "LINECOLOR4,LINECOLOR5,NETCOLOR1,NETCOLOR2,SSTR)"));
        q.AddLine(QStringLiteral("VALUES(:OPCODE,:STYLENAME,:LINECOLOR1,:LINECOLOR2,:LINECOLOR3,:LINECOLOR4,"
                                 ":LINECOLOR5,:NETCOLOR1,:NETCOLOR2,:SSTR)"));
    }
    q.Bind({{"OPCODE", opCode}, {"STYLENAME", styleName}});
    for (const char* column : {"LINECOLOR1", "LINECOLOR2", "LINECOLOR3", "LINECOLOR4", "LINECOLOR5", "NETCOLOR1", "NETCOLOR2"})
        q.ParamByName(QLatin1String(column)).SetInteger(-1);
    q.Bind({{"SSTR", text}});
    q.ExecQuery();
}
