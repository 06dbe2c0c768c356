<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs">
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>Zavřít</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Zobrazit inteligentní pravidla a výsledky AI</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Skrýt inteligentní pravidla a výsledky AI</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Zahájit hlasovou komunikaci</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Ukončit hlasovou komunikaci</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>Hlasovou komunikaci se nepodařilo zahájit</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Přehrát zvuk kamery</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Zastavit zvuk kamery</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Snímek pořízen</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Snímek se nepodařilo pořídit</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>Video</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确认</source>
        <translation>Potvrdit</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Zrušit</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Zobrazit inteligentní pravidla a výsledky AI</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Skrýt inteligentní pravidla a výsledky AI</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Přehrát zvuk kamery</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Zastavit zvuk kamery</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Snímek pořízen</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Snímek se nepodařilo pořídit</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>Průtok</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>Celkem</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>SPZ</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>Zrušit zvětšení</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>Ovládání PTZ</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Zobrazit inteligentní pravidla a výsledky AI</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Skrýt inteligentní pravidla a výsledky AI</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>Snímek</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Zahájit hlasovou komunikaci</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Ukončit hlasovou komunikaci</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Přehrát zvuk kamery</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Zastavit zvuk kamery</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>Odpuzení jedním kliknutím</translation>
    </message>
</context>
</TS>
