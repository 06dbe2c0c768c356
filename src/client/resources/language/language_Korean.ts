<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko">
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>닫기</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>AI 지능형 규칙 및 결과 표시</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>AI 지능형 규칙 및 결과 숨기기</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>음성 대화 시작</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>음성 대화 종료</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>음성 대화를 시작하지 못했습니다</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>카메라 오디오 재생</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>카메라 오디오 재생 중지</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>캡처 성공</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>캡처 실패</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>비디오</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确认</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>AI 지능형 규칙 및 결과 표시</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>AI 지능형 규칙 및 결과 숨기기</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>카메라 오디오 재생</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>카메라 오디오 재생 중지</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>캡처 성공</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>캡처 실패</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>유동량</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>합계</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>번호판</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>확대 취소</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>PTZ 제어</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>AI 지능형 규칙 및 결과 표시</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>AI 지능형 규칙 및 결과 숨기기</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>캡처</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>음성 대화 시작</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>음성 대화 종료</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>카메라 오디오 재생</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>카메라 오디오 재생 중지</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>원클릭 퇴치</translation>
    </message>
</context>
</TS>
