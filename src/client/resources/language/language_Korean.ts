<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko">
<context>
    <name>CruiseCfgDialog</name>
    <message>
        <source>巡航设置</source>
        <translation>순찰 설정</translation>
    </message>
    <message>
        <source>预置点</source>
        <translation>프리셋</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>프리셋 이름</translation>
    </message>
    <message>
        <source>巡航时间</source>
        <translation>순찰 시간</translation>
    </message>
    <message>
        <source>巡航速度</source>
        <translation>순찰 속도</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>추가</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>삭제</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>종료</translation>
    </message>
</context>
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
    <name>OsdWidget</name>
    <message>
        <source>通道名OSD</source>
        <translation>채널 OSD</translation>
    </message>
    <message>
        <source>时间OSD</source>
        <translation>시간 OSD</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>播放摄像机音频</source>
        <translation>카메라 오디오 재생</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>카메라 오디오 재생 중지</translation>
    </message>
</context>
<context>
    <name>PtzAdvancedWidget</name>
    <message>
        <source>预置点</source>
        <translation>프리셋</translation>
    </message>
    <message>
        <source>巡航</source>
        <translation>순찰</translation>
    </message>
    <message>
        <source>轨迹</source>
        <translation>패턴</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>접기</translation>
    </message>
</context>
<context>
    <name>PtzBaseWidget</name>
    <message>
        <source>通道</source>
        <translation>채널</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>펼치기</translation>
    </message>
    <message>
        <source>变倍</source>
        <translation>줌</translation>
    </message>
    <message>
        <source>焦点</source>
        <translation>초점</translation>
    </message>
    <message>
        <source>光圈</source>
        <translation>조리개</translation>
    </message>
    <message>
        <source>云台速度</source>
        <translation>PTZ 속도</translation>
    </message>
</context>
<context>
    <name>PtzControlWidget</name>
    <message>
        <source>云台控制</source>
        <translation>PTZ 제어</translation>
    </message>
</context>
<context>
    <name>PtzCruiseWidget</name>
    <message>
        <source>巡航</source>
        <translation>순찰</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>번호</translation>
    </message>
    <message>
        <source>巡航路径名称</source>
        <translation>순찰 경로 이름</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>호출</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>정지</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>알림</translation>
    </message>
    <message>
        <source>巡航设置为空,请先添加预置点信息!</source>
        <translation>순찰 설정이 비어 있습니다. 먼저 프리셋을 추가하십시오!</translation>
    </message>
</context>
<context>
    <name>PtzPresetWidget</name>
    <message>
        <source>预置点</source>
        <translation>프리셋</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>프리셋 이름</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>호출</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>알림</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>지우기</translation>
    </message>
    <message>
        <source>添加预置点不能为空</source>
        <translation>프리셋 번호는 비워 둘 수 없습니다</translation>
    </message>
    <message>
        <source>添加预置点名称不能为空</source>
        <translation>프리셋 이름은 비워 둘 수 없습니다</translation>
    </message>
</context>
<context>
    <name>PtzTrailWidget</name>
    <message>
        <source>轨迹</source>
        <translation>패턴</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>번호</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>호출</translation>
    </message>
    <message>
        <source>轨迹路径名称</source>
        <translation>패턴 경로 이름</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>기록 중지</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>기록 시작</translation>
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
    <name>TileWall</name>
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
