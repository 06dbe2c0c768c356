<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="he">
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
        <source>显示AI智能规则和结果</source>
        <translation>הצג כללים ותוצאות של בינה מלאכותית</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>הסתר כללים ותוצאות של בינה מלאכותית</translation>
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
    <name>PlaybackWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>הצג כללים ותוצאות של בינה מלאכותית</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>הסתר כללים ותוצאות של בינה מלאכותית</translation>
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
        <source>抓图成功</source>
        <translation>הצילום הצליח</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>הצילום נכשל</translation>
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
