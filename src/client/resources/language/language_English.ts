<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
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
        <source>显示AI智能规则和结果</source>
        <translation>Display AI intelligent rules and results</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Hide AI intelligent rules and results</translation>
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
    <name>PlaybackWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Display AI intelligent rules and results</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Hide AI intelligent rules and results</translation>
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
        <source>抓图成功</source>
        <translation>Capture success</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Capture failed</translation>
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
