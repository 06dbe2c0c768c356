<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="he">
<context>
    <name>CruiseCfgDialog</name>
    <message>
        <source>巡航设置</source>
        <translation>הגדרות סיור</translation>
    </message>
    <message>
        <source>预置点</source>
        <translation>נקודה קבועה</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>שם נקודה קבועה</translation>
    </message>
    <message>
        <source>巡航时间</source>
        <translation>זמן סיור</translation>
    </message>
    <message>
        <source>巡航速度</source>
        <translation>מהירות סיור</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>הוסף</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>מחק</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>יציאה</translation>
    </message>
</context>
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>סגור</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>开启语音对讲</source>
        <translation>התחל שיחה קולית</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>הפסק שיחה קולית</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>הפעלת השיחה הקולית נכשלה</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>השמע את שמע המצלמה</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>הפסק את שמע המצלמה</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>וידאו</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确认</source>
        <translation>אישור</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>ביטול</translation>
    </message>
</context>
<context>
    <name>OsdWidget</name>
    <message>
        <source>通道名OSD</source>
        <translation>OSD ערוץ</translation>
    </message>
    <message>
        <source>时间OSD</source>
        <translation>OSD שעה</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>播放摄像机音频</source>
        <translation>השמע את שמע המצלמה</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>הפסק את שמע המצלמה</translation>
    </message>
</context>
<context>
    <name>PtzAdvancedWidget</name>
    <message>
        <source>预置点</source>
        <translation>נקודה קבועה</translation>
    </message>
    <message>
        <source>巡航</source>
        <translation>סיור</translation>
    </message>
    <message>
        <source>轨迹</source>
        <translation>תבנית</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>כווץ</translation>
    </message>
</context>
<context>
    <name>PtzBaseWidget</name>
    <message>
        <source>通道</source>
        <translation>ערוץ</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>הרחב</translation>
    </message>
    <message>
        <source>变倍</source>
        <translation>זום</translation>
    </message>
    <message>
        <source>焦点</source>
        <translation>מיקוד</translation>
    </message>
    <message>
        <source>光圈</source>
        <translation>צמצם</translation>
    </message>
    <message>
        <source>云台速度</source>
        <translation>מהירות PTZ</translation>
    </message>
</context>
<context>
    <name>PtzControlWidget</name>
    <message>
        <source>云台控制</source>
        <translation>בקרת PTZ</translation>
    </message>
</context>
<context>
    <name>PtzCruiseWidget</name>
    <message>
        <source>巡航</source>
        <translation>סיור</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>מס'</translation>
    </message>
    <message>
        <source>巡航路径名称</source>
        <translation>שם מסלול הסיור</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>הגדר</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>הפעל</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>עצור</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>הודעה</translation>
    </message>
    <message>
        <source>巡航设置为空,请先添加预置点信息!</source>
        <translation>הגדרות הסיור ריקות, יש להוסיף קודם נקודות קבועות!</translation>
    </message>
</context>
<context>
    <name>PtzPresetWidget</name>
    <message>
        <source>预置点</source>
        <translation>נקודה קבועה</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>שם נקודה קבועה</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>הגדר</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>הפעל</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>הודעה</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>נקה</translation>
    </message>
    <message>
        <source>添加预置点不能为空</source>
        <translation>מספר הנקודה הקבועה אינו יכול להיות ריק</translation>
    </message>
    <message>
        <source>添加预置点名称不能为空</source>
        <translation>שם הנקודה הקבועה אינו יכול להיות ריק</translation>
    </message>
</context>
<context>
    <name>PtzTrailWidget</name>
    <message>
        <source>轨迹</source>
        <translation>תבנית</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>מס'</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>הפעל</translation>
    </message>
    <message>
        <source>轨迹路径名称</source>
        <translation>שם התבנית</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>עצור הקלטה</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>התחל הקלטה</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>זרימה</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>סה״כ</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>לוחית רישוי</translation>
    </message>
</context>
<context>
    <name>TileWall</name>
    <message>
        <source>抓图成功</source>
        <translation>הצילום הצליח</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>הצילום נכשל</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>ביטול הגדלה</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>בקרת PTZ</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>הצג כללים ותוצאות של בינה מלאכותית</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>הסתר כללים ותוצאות של בינה מלאכותית</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>צילום</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>התחל שיחה קולית</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>הפסק שיחה קולית</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>השמע את שמע המצלמה</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>הפסק את שמע המצלמה</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>הרחקה בלחיצה אחת</translation>
    </message>
</context>
</TS>
