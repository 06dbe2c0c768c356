<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>CruiseCfgDialog</name>
    <message>
        <source>巡航设置</source>
        <translation>Cruise setting</translation>
    </message>
    <message>
        <source>预置点</source>
        <translation>Preset</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Preset name</translation>
    </message>
    <message>
        <source>巡航时间</source>
        <translation>Cruise time</translation>
    </message>
    <message>
        <source>巡航速度</source>
        <translation>Cruise speed</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>开启语音对讲</source>
        <translation>Start voice talk</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Stop two ways talk</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>Failed to start voice talk</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Play camera audio</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Stop playing camera audio</translation>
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
        <translation>confirm</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>OsdWidget</name>
    <message>
        <source>通道名OSD</source>
        <translation>Channel OSD</translation>
    </message>
    <message>
        <source>时间OSD</source>
        <translation>Time OSD</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>播放摄像机音频</source>
        <translation>Play camera audio</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Stop playing camera audio</translation>
    </message>
</context>
<context>
    <name>PtzAdvancedWidget</name>
    <message>
        <source>预置点</source>
        <translation>Preset </translation>
    </message>
    <message>
        <source>巡航</source>
        <translation>Cruise</translation>
    </message>
    <message>
        <source>轨迹</source>
        <translation>Pattern</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Pack up</translation>
    </message>
</context>
<context>
    <name>PtzBaseWidget</name>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>Expand</translation>
    </message>
    <message>
        <source>变倍</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>焦点</source>
        <translation>Focus</translation>
    </message>
    <message>
        <source>光圈</source>
        <translation>IRIS</translation>
    </message>
    <message>
        <source>云台速度</source>
        <translation>Tilt speed</translation>
    </message>
</context>
<context>
    <name>PtzControlWidget</name>
    <message>
        <source>云台控制</source>
        <translation>PTZ control</translation>
    </message>
</context>
<context>
    <name>PtzCruiseWidget</name>
    <message>
        <source>巡航</source>
        <translation>Cruise</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>巡航路径名称</source>
        <translation>Cruise path name</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Call</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Kindly prompt</translation>
    </message>
    <message>
        <source>巡航设置为空,请先添加预置点信息!</source>
        <translation>Cruise setting is empty, please add preset information first!</translation>
    </message>
</context>
<context>
    <name>PtzPresetWidget</name>
    <message>
        <source>预置点</source>
        <translation>Preset </translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Preset name</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Call</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Kindly prompt</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>添加预置点不能为空</source>
        <translation>Add preset point can not be empty</translation>
    </message>
    <message>
        <source>添加预置点名称不能为空</source>
        <translation>Add preset point name cannot be empty</translation>
    </message>
</context>
<context>
    <name>PtzTrailWidget</name>
    <message>
        <source>轨迹</source>
        <translation>Pattern</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Call</translation>
    </message>
    <message>
        <source>轨迹路径名称</source>
        <translation>Pattern path name</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop to record</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>Start record</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>Flow</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>Total</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>license plate</translation>
    </message>
</context>
<context>
    <name>TileWall</name>
    <message>
        <source>抓图成功</source>
        <translation>Capture success</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Capture failed</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>Cancel magnification</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>PTZ control</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Display AI intelligent rules and results</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Hide AI intelligent rules and results</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Start voice talk</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Stop two ways talk</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Play camera audio</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Stop playing camera audio</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>One-click drive</translation>
    </message>
</context>
</TS>
