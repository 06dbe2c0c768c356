<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs">
<context>
    <name>CruiseCfgDialog</name>
    <message>
        <source>巡航设置</source>
        <translation>Nastavení hlídkování</translation>
    </message>
    <message>
        <source>预置点</source>
        <translation>Předvolba</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Název předvolby</translation>
    </message>
    <message>
        <source>巡航时间</source>
        <translation>Doba hlídkování</translation>
    </message>
    <message>
        <source>巡航速度</source>
        <translation>Rychlost hlídkování</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>Přidat</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Odstranit</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Ukončit</translation>
    </message>
</context>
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
    <name>OsdWidget</name>
    <message>
        <source>通道名OSD</source>
        <translation>OSD kanálu</translation>
    </message>
    <message>
        <source>时间OSD</source>
        <translation>OSD času</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>播放摄像机音频</source>
        <translation>Přehrát zvuk kamery</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Zastavit zvuk kamery</translation>
    </message>
</context>
<context>
    <name>PtzAdvancedWidget</name>
    <message>
        <source>预置点</source>
        <translation>Předvolba</translation>
    </message>
    <message>
        <source>巡航</source>
        <translation>Hlídkování</translation>
    </message>
    <message>
        <source>轨迹</source>
        <translation>Vzor</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Sbalit</translation>
    </message>
</context>
<context>
    <name>PtzBaseWidget</name>
    <message>
        <source>通道</source>
        <translation>Kanál</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>Rozbalit</translation>
    </message>
    <message>
        <source>变倍</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>焦点</source>
        <translation>Zaostření</translation>
    </message>
    <message>
        <source>光圈</source>
        <translation>Clona</translation>
    </message>
    <message>
        <source>云台速度</source>
        <translation>Rychlost PTZ</translation>
    </message>
</context>
<context>
    <name>PtzControlWidget</name>
    <message>
        <source>云台控制</source>
        <translation>Ovládání PTZ</translation>
    </message>
</context>
<context>
    <name>PtzCruiseWidget</name>
    <message>
        <source>巡航</source>
        <translation>Hlídkování</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>Č.</translation>
    </message>
    <message>
        <source>巡航路径名称</source>
        <translation>Název trasy hlídkování</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Nastavit</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Vyvolat</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Zastavit</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Upozornění</translation>
    </message>
    <message>
        <source>巡航设置为空,请先添加预置点信息!</source>
        <translation>Nastavení hlídkování je prázdné, nejprve přidejte předvolby!</translation>
    </message>
</context>
<context>
    <name>PtzPresetWidget</name>
    <message>
        <source>预置点</source>
        <translation>Předvolba</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Název předvolby</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Nastavit</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Vyvolat</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Upozornění</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Vymazat</translation>
    </message>
    <message>
        <source>添加预置点不能为空</source>
        <translation>Číslo předvolby nesmí být prázdné</translation>
    </message>
    <message>
        <source>添加预置点名称不能为空</source>
        <translation>Název předvolby nesmí být prázdný</translation>
    </message>
</context>
<context>
    <name>PtzTrailWidget</name>
    <message>
        <source>轨迹</source>
        <translation>Vzor</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>Č.</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Vyvolat</translation>
    </message>
    <message>
        <source>轨迹路径名称</source>
        <translation>Název vzoru</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Zastavit záznam</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>Spustit záznam</translation>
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
    <name>TileWall</name>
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
